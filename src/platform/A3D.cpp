/*
 * Maps the A3D object, its sources, listener and reverb onto one cAlDevice and a cAlVoice per
 * source, and turns failures into HRESULTs. Init opens the device; a source then needs
 * SetWaveFormat and AllocateWaveData, or duplication, before it has a voice, and most of its calls
 * fail until then. Play events sit in a list in the A3D object, shared under m_eventsLock by the
 * calling threads, the polling thread and the device's render hook. Sources and listeners keep a
 * plain pointer to the A3D object, so they must be released before it.
 */
#include "platform/A3D.h"

#include "platform/Eax.h"
#include "platform/OpenAL.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// A millibel is a hundredth of a decibel: the default room level of -10000 is -100 dB.
float MillibelGain(int32_t mB)
{
    return EaxGain(float(mB));
}
}

HRESULT A3dCreate(IA3d** object)
{
    if (!object)
        return E_POINTER;
    *object = new IA3d;
    return A3D_OK;
}

// ---------------------------------------------------------------------------------------------
// IA3d

IA3d::~IA3d()
{
    // The flag must be set before the join, or PollEvents never leaves its loop. The thread uses
    // the device, so it has to end before the device is deleted; the hook captures this object and
    // is removed first for the same reason.
    m_stopPoller = true;
    if (m_poller.joinable())
        m_poller.join();
    if (m_device)
        m_device->SetRenderHook(nullptr);
    delete m_device;
}

// There is no reference count: the first Release destroys the object.
ULONG IA3d::Release()
{
    delete this;
    return 0;
}

HRESULT IA3d::Init(const GUID*, DWORD, DWORD)
{
    // A second Init fails and leaves the open device as it is.
    if (m_device)
        return E_FAIL;
    m_device = cAlDevice::Open(nullptr);
    if (!m_device)
        return A3DERROR_MEMORY_ALLOCATION;
    m_device->SetRenderHook([this] { CheckEvents(); });
    return A3D_OK;
}

HRESULT IA3d::SetCooperativeLevel(HWND, DWORD)
{
    return m_device ? A3D_OK : E_FAIL;
}

HRESULT IA3d::GetOutputGain(float* gain)
{
    if (!gain || !m_device)
        return E_INVALIDARG;
    *gain = m_device->ListenerGain();
    return A3D_OK;
}

HRESULT IA3d::SetOutputGain(float gain)
{
    if (!m_device)
        return E_FAIL;
    m_device->SetListenerGain(gain);
    return A3D_OK;
}

HRESULT IA3d::SetCoordinateSystem(DWORD system)
{
    return m_device && system <= 1 ? A3D_OK : E_INVALIDARG;
}

HRESULT IA3d::NewSource(DWORD type, IA3dSource** source)
{
    if (!source)
        return E_POINTER;
    *source = nullptr;
    if (!m_device)
        return E_FAIL;
    *source = new IA3dSource(this, type);
    return A3D_OK;
}

HRESULT IA3d::DuplicateSource(IA3dSource* original, IA3dSource** duplicate)
{
    if (!original || !duplicate || !original->m_voice || !m_device)
        return E_INVALIDARG;
    // The copy takes over type, format and voice, but starts with its own position and render
    // mode. ApplyMode writes those to the new voice, so a caller that wants the original's
    // placement has to set it again.
    IA3dSource* copy = new IA3dSource(this, original->m_type);
    copy->m_format = original->m_format;
    copy->m_haveFormat = true;
    copy->m_voice = new cAlVoice(*original->m_voice);
    copy->ApplyMode();
    *duplicate = copy;
    return A3D_OK;
}

HRESULT IA3d::QueryListener(IA3dListener** listener)
{
    if (!listener)
        return E_POINTER;
    *listener = m_device ? new IA3dListener(this) : nullptr;
    return m_device ? A3D_OK : E_FAIL;
}

HRESULT IA3d::NewReverb(IA3dReverb** reverb)
{
    if (!reverb)
        return E_POINTER;
    *reverb = m_device ? new IA3dReverb(this) : nullptr;
    return m_device ? A3D_OK : E_FAIL;
}

// A null reverb switches the effect off, but even that needs a device with EFX. Levels are
// converted from millibels to linear gains; times, ratios, diffusion and density pass through
// unchanged.
HRESULT IA3d::BindReverb(IA3dReverb* reverb)
{
    if (!m_device || !m_device->HasEfx())
        return E_FAIL;
    if (!reverb)
    {
        m_device->SetReverb(AL_REVERB_NONE, nullptr);
        return A3D_OK;
    }
    const tA3dReverbProperties& p = reverb->m_properties;
    tAlReverb r;
    r.m_gain = MillibelGain(p.m_room);
    r.m_gainHF = MillibelGain(p.m_roomHF);
    r.m_roomRolloffFactor = p.m_roomRolloffFactor;
    r.m_decayTime = p.m_decayTime;
    r.m_decayHFRatio = p.m_decayHFRatio;
    r.m_reflectionsGain = MillibelGain(p.m_reflections);
    r.m_reflectionsDelay = p.m_reflectionsDelay;
    r.m_lateReverbGain = MillibelGain(p.m_reverb);
    r.m_lateReverbDelay = p.m_reverbDelay;
    r.m_diffusion = p.m_diffusion;
    r.m_density = p.m_density;
    m_device->SetReverb(AL_REVERB_STANDARD, &r);
    return A3D_OK;
}

HRESULT IA3d::Clear()
{
    if (!m_device)
        return E_FAIL;
    m_device->BeginBatch();
    m_inFrame = true;
    return A3D_OK;
}

HRESULT IA3d::Flush()
{
    if (!m_device)
        return E_FAIL;
    m_device->EndBatch();
    m_inFrame = false;
    return A3D_OK;
}

void IA3d::BindCurrentThread()
{
    if (m_device)
        m_device->BindThread();
}

void IA3d::UnbindCurrentThread()
{
    cAlDevice::UnbindThread();
}

// Runs on the polling thread and from the render hook. The lock also keeps the listed sources
// alive during the loop, because a source's destructor takes it to remove its events before
// deleting the voice.
void IA3d::CheckEvents()
{
    std::lock_guard<std::mutex> lock(m_eventsLock);
    for (size_t i = 0; i < m_events.size();)
    {
        tPlayEvent& e = m_events[i];
        uint32_t position = 0;
        const bool playing = e.m_source->m_voice && e.m_source->m_voice->Poll(&position);
        // Reached, passed by a wrap of a looping source, or stopped.
        const bool reached = !playing || position >= e.m_position || position < e.m_last;
        e.m_last = position;
        if (reached)
        {
            SetEvent(e.m_event);
            // Erasing makes the signal a single one and moves the next event to index i, so i only
            // advances when nothing was erased.
            m_events.erase(m_events.begin() + long(i));
        }
        else
            ++i;
    }
}

void IA3d::PollEvents()
{
    // The binding belongs to the calling thread, so the poller makes its own before the first
    // voice is polled and gives it up on leaving.
    m_device->BindThread();
    while (!m_stopPoller)
    {
        CheckEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    cAlDevice::UnbindThread();
}

// ---------------------------------------------------------------------------------------------
// IA3dSource

IA3dSource::IA3dSource(IA3d* owner, DWORD type) : m_owner(owner), m_type(type)
{
    // The type is a set of bits: 5 is streamed and 2D and starts as native, while 4 is only
    // streamed and stays positioned.
    if (type & A3DSOURCE_TYPE2D)
        m_renderMode = A3DSOURCE_RENDERMODE_NATIVE;
}

IA3dSource::~IA3dSource()
{
    {
        // Events hold a plain pointer to this source. They go under the lock before the voice
        // does, so CheckEvents can't poll a deleted voice.
        std::lock_guard<std::mutex> lock(m_owner->m_eventsLock);
        auto& events = m_owner->m_events;
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [this](const IA3d::tPlayEvent& e) { return e.m_source == this; }),
                     events.end());
    }
    delete m_voice;
}

ULONG IA3dSource::Release()
{
    delete this;
    return 0;
}

// The format is only stored here; AllocateWaveData hands it to the voice, so this call has to come
// first.
HRESULT IA3dSource::SetWaveFormat(const WAVEFORMATEX* format)
{
    if (!format || format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 ||
        format->nChannels > 2 || (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
        format->nSamplesPerSec == 0)
        return E_INVALIDARG;
    m_format = *format;
    m_haveFormat = true;
    return A3D_OK;
}

HRESULT IA3dSource::AllocateWaveData(int bytes)
{
    // A source gets its voice once: a second call fails, as does a call on a duplicate.
    if (!m_haveFormat || bytes <= 0 || m_voice)
        return E_INVALIDARG;
    m_voice = new cAlVoice(m_owner->m_device, m_format, uint32_t(bytes), true);
    if (!m_voice->IsValid())
    {
        // Going back to null lets the other methods see a source without a voice, and the caller
        // may try again.
        delete m_voice;
        m_voice = nullptr;
        return A3DERROR_MEMORY_ALLOCATION;
    }
    m_voice->SetSendWanted(true);
    // A position or render mode set before the allocation was only kept in the members; it reaches
    // the voice here.
    ApplyMode();
    return A3D_OK;
}

HRESULT IA3dSource::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes,
                         void** second, DWORD* secondBytes, DWORD)
{
    if (!m_voice)
        return E_FAIL;
    // The counts go through locals so that the caller may pass null for either count pointer.
    uint32_t n1 = 0, n2 = 0;
    if (!m_voice->Lock(offset, bytes, false, first, &n1, second, &n2))
        return E_INVALIDARG;
    if (firstBytes)
        *firstBytes = n1;
    if (secondBytes)
        *secondBytes = n2;
    return A3D_OK;
}

HRESULT IA3dSource::Unlock(void*, DWORD, void*, DWORD)
{
    return m_voice && m_voice->Unlock() ? A3D_OK : E_FAIL;
}

HRESULT IA3dSource::Play(DWORD mode)
{
    if (!m_voice)
        return E_FAIL;
    m_voice->Play(mode == A3D_LOOPED);
    return A3D_OK;
}

HRESULT IA3dSource::Stop()
{
    if (!m_voice)
        return E_FAIL;
    // Stopping does not move the play position; Rewind is the separate call for that.
    m_voice->Pause();
    return A3D_OK;
}

HRESULT IA3dSource::Rewind()
{
    if (!m_voice)
        return E_FAIL;
    m_voice->SetPosition(0);
    return A3D_OK;
}

HRESULT IA3dSource::GetWavePosition(DWORD* position)
{
    if (!m_voice || !position)
        return E_FAIL;
    *position = m_voice->GetPosition();
    return A3D_OK;
}

HRESULT IA3dSource::SetWavePosition(DWORD position)
{
    // Valid positions end at Size() - 1: for a size of 4096, 4096 itself is refused.
    if (!m_voice || position >= m_voice->Size())
        return E_INVALIDARG;
    m_voice->SetPosition(position);
    return A3D_OK;
}

// Writes the stored position and render mode to the voice, and is called again whenever either
// changes or a voice is made. Mode 32 becomes 2, mode 1 stays 1 and other values become 0. The
// flags limit Set3D to these two, so the distances left at their defaults in values are not
// applied.
void IA3dSource::ApplyMode()
{
    if (!m_voice)
        return;
    tAl3D values;
    memcpy(values.m_position, m_position, sizeof m_position);
    values.m_mode = m_renderMode == A3DSOURCE_RENDERMODE_NATIVE
                        ? 2
                        : (m_renderMode == A3DSOURCE_RENDERMODE_HEADRELATIVE ? 1 : 0);
    m_voice->Set3D(values, cAlVoice::F_POSITION | cAlVoice::F_MODE, false);
    // A 2D source gets no reverb send.
    m_voice->SetSendWanted(values.m_mode != 2);
}

HRESULT IA3dSource::SetPosition3f(float x, float y, float z)
{
    // Stored even without a voice, for AllocateWaveData to apply later, although the call then
    // returns E_FAIL. Distances, gain and pitch are not kept that way and must be set after the
    // allocation.
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    ApplyMode();
    return m_voice ? A3D_OK : E_FAIL;
}

HRESULT IA3dSource::SetMinMaxDistance(float minimum, float maximum, DWORD)
{
    if (!m_voice)
        return E_FAIL;
    tAl3D values;
    values.m_minDistance = minimum;
    values.m_maxDistance = maximum;
    m_voice->Set3D(values, cAlVoice::F_DISTANCES, false);
    return A3D_OK;
}

HRESULT IA3dSource::SetGain(float gain)
{
    if (!m_voice)
        return E_FAIL;
    m_voice->SetGain(gain);
    return A3D_OK;
}

HRESULT IA3dSource::SetOcclusionGain(float gain)
{
    if (!m_voice)
        return E_FAIL;
    m_voice->SetDirectFilter(1.0f, gain);
    return A3D_OK;
}

HRESULT IA3dSource::SetPitch(float pitch)
{
    if (!m_voice)
        return E_FAIL;
    m_voice->SetPitch(pitch);
    return A3D_OK;
}

HRESULT IA3dSource::SetPriority(float priority)
{
    m_priority = priority;
    return A3D_OK;
}

HRESULT IA3dSource::SetRenderMode(DWORD mode)
{
    m_renderMode = mode;
    ApplyMode();
    return A3D_OK;
}

HRESULT IA3dSource::SetReverbMix(float, float reverb)
{
    if (!m_voice)
        return E_FAIL;
    // The mix goes into the send's overall gain and its high frequencies stay at 1, the reverse of
    // SetOcclusionGain. The first argument has no effect.
    m_voice->SetSendFilter(reverb, 1.0f);
    return A3D_OK;
}

HRESULT IA3dSource::GetStatus(DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = 0;
    // Looping is reported only during play: a playing loop gives 1 | 4 = 5, a stopped one 0.
    if (m_voice && m_voice->IsPlaying())
        *status = A3DSTATUS_PLAYING | (m_voice->IsLooping() ? DWORD(A3DSTATUS_LOOPING) : 0u);
    return A3D_OK;
}

HRESULT IA3dSource::SetPlayEvent(DWORD position, HANDLE event)
{
    if (!m_voice || !event)
        return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> lock(m_owner->m_eventsLock);
        uint32_t now = 0;
        // Starting from the present position lets the first check already notice a wrap. On a
        // voice that is not playing, that check signals the event at once.
        m_voice->Poll(&now);
        m_owner->m_events.push_back({this, position, event, now});
    }
    // The thread starts with the first event and then serves all sources until the A3D object is
    // destroyed. It captures the owner, since this source may be gone earlier.
    if (!m_owner->m_poller.joinable())
        m_owner->m_poller = std::thread([owner = m_owner] { owner->PollEvents(); });
    return A3D_OK;
}

// ---------------------------------------------------------------------------------------------

ULONG IA3dListener::Release()
{
    delete this;
    return 0;
}

HRESULT IA3dListener::SetPosition3f(float x, float y, float z)
{
    const float v[3] = {x, y, z};
    // The device needs no check, because QueryListener creates listeners only when there is one.
    m_owner->m_device->SetListenerPosition(v, false);
    return A3D_OK;
}

HRESULT IA3dListener::SetOrientation6f(float fx, float fy, float fz, float tx, float ty, float tz)
{
    const float front[3] = {fx, fy, fz}, top[3] = {tx, ty, tz};
    m_owner->m_device->SetListenerOrientation(front, top, false);
    return A3D_OK;
}

ULONG IA3dReverb::Release()
{
    delete this;
    return 0;
}

HRESULT IA3dReverb::SetAllProperties(const tA3dReverbProperties* properties)
{
    if (!properties)
        return E_INVALIDARG;
    // Only stored: a reverb already bound keeps its old sound until BindReverb is called again.
    m_properties = *properties;
    return A3D_OK;
}
